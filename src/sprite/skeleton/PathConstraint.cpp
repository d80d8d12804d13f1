// Path constraints are read past for now: the reader makes none.
#include "sprite/skeleton/Constraints.h"
#include "sprite/skeleton/SkeletonTypes.h"

void spPathConstraint_update(spPathConstraint*) {}
