#pragma once
#include "testkit/recording_canvas.h"
#include "high/b.h"
