// Compiles the table once, so that its range and duplicate checks run in every build.
#include "net/ProtoId.h"
