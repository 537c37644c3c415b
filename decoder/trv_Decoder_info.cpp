// (in progress)
#include "decoder/DecoderInternal.h"
