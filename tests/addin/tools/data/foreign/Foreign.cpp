// A window library's file that reaches other window libraries' headers in
// the ways the build forbids; its own header by its bare name is fine.
#include "Foreign.h"

#include "../experts/ExpMaDef.h"
#include "tools/grep/Grep.h"
#include "resources/windows/ReseScrn.h"
