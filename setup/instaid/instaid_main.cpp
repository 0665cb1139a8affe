// libinstaid.so: every export comes from vxinstaid, linked in whole. The library has no
// start-up or shut-down entry of its own.
#include "setup/instaid/instaid.h"
