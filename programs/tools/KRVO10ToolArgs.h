// Option checks of the server tools that the run frame's argument table does not offer.
#pragma once

#include <cstddef>

#include "QelBatch.h"

// A value longer than limit characters is an argument error: a text cut to the width of its
// request field would name another volume or user, or set another password, than the one given.
QelBatchArgCallback KRVO10Tool_LengthArg(size_t limit);
