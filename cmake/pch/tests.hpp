// Precompiled once for the test programs: the libraries' set and GoogleTest.
#include "library.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
