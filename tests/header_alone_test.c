/* The public header compiles alone as C, with its layout pins. */
#include "flickwright/plugin_abi.h"

int FwHeaderCompilesAsC(void) { return (int)sizeof(StreamInfo); }
