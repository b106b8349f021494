#include "k48_test_root.h"

#include "platform/paths.h"

K48TestRoot::K48TestRoot()
{
    platform::Paths::setRoot(path());
}
