// The command's outputs are written by the host toolkit's atomic writer,
// which the conversion library shares (host/atomic_output.h).
#pragma once

#include "host/atomic_output.h"

namespace totalword::cli {

using host::InstallTemporaryFileCleanup;
using host::StreamedOutput;
using host::SyncCommittedOutputs;

}  // namespace totalword::cli
