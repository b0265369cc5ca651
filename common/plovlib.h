// The shared helpers of the report and the terminal in one include: settings reader,
// bounded text copies, number conversions, line reading, word pickers, clock strings and
// the date and time normalisers.
#pragma once
#include "common/clockstr.h"
#include "common/config.h"
#include "common/normalise.h"
#include "common/numconv.h"
#include "common/text.h"
#include "common/textline.h"
#include "common/words.h"
