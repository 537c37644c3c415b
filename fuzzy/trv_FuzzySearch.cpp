// Fuzzy search over word lists.
