#include "high/gui/w.h"
#include "low/a.h"
