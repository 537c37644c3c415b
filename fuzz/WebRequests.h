// The requests of the web target's seeds, which its entry also makes once
// at start (the handler opens, and keeps, what they need).
#ifndef TARVIK_FUZZ_WEBREQUESTS_H
#define TARVIK_FUZZ_WEBREQUESTS_H

namespace trvfuzz {

// The page and its API, and the common faults of each (a method, a path, a
// query value, a header): "METHOD TARGET", then header lines.
inline constexpr const char *kWebRequests[] = {

      "GET /",
      "GET /index.html\nAccept: text/html\nUser-Agent: seed",
      "HEAD /app.js",
      "GET /style.css",
      "GET /api/dictionaries",
      "GET /api/complete?q=ho&n=5",
      "GET /api/define?q=house",
      "GET /api/define?q=%E6%9D%B1%E4%BA%AC",
      "GET /api/define?q=hause",
      "GET /api/match?q=h%3Fuse&s=wildcard&n=10",
      "GET /api/match?q=hous&s=prefix",
      "GET /api/match?q=ouse&s=suffix",
      "GET /api/match?q=hoose&s=fuzzy&n=3",
      "GET /api/match?q=%5Eho.*e%24&s=regexp",
      "GET /api/sound?lang=engl&word=hello",
      "GET /api/sound?base=engl&word=house",
      "GET /api/sound?lang=engl&word=nothing",
      "POST /api/define?q=house\nContent-Length: 5",
      "GET /api/define?q=house\nContent-Length: 12",
      "GET /../etc/passwd",
      "GET /api/define?q=%FF%FE",
      "GET /api/define?q=a%00b",
      "GET /api/nothing?x=1",
      "GET /api/complete?q=&n=99999999",
};

}  // namespace trvfuzz

#endif  // TARVIK_FUZZ_WEBREQUESTS_H
