// Every global data block of the job's state.
#pragma once
#include "state/atei.h"
#include "state/atoms.h"
#include "state/basis.h"
#include "state/carry.h"
#include "state/dims.h"
#include "state/jobfiles.h"
#include "state/orbitals.h"
#include "state/runctl.h"
#include "state/symmetry.h"
#include "state/zmatrix.h"
