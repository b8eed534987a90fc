// A tool file that reaches other tools' headers both ways the build forbids;
// its own header by its bare name is fine.
#include "Foreign.h"

#include "../experts/ExpMaDef.h"
#include "tools/grep/Grep.h"
