// The job held by one run at a time: an advisory lock on "<data file>.lock" beside the data file,
// taken at start-up before anything of the job is read. The kernel drops it when the process
// ends by any road, a kill included; the holder removes the file at its exit.
#pragma once
#include <string>

namespace tarvex {

// Takes the job's lock for this process, or ends the run through the fatal-error protocol with a
// message that names the holder's process, touching nothing of the job.
void HOLDJOB();

// The lock file of the job in the working directory (for messages and tests).
std::string job_lock_path();

// Whether this process holds its job (the program does from its start; a test of its routines
// does not).
bool job_held();

}  // namespace tarvex
