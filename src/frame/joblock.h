// The job held by one run at a time: an advisory lock on "<data file>.lock" beside the data file,
// taken at start-up before anything of the job is read. The kernel drops it when the process
// ends by any road, a kill included; the holder removes the file at its exit.
#pragma once
#include <fcntl.h>

#include <cstdint>
#include <string>

namespace tarvex {

// Takes the job's lock for this process, or ends the run through the fatal-error protocol with a
// message that names the holder's process, touching nothing of the job. A lock path that is a
// link or not a plain file is refused the same way and never written. Where the system cannot
// lock (no lock support, a name too long, a read-only directory), the run goes on without the
// lock and STDIO writes a notice to the output file.
void HOLDJOB();

// The lock file of the job in the working directory (for messages and tests).
std::string job_lock_path();

// Whether this process runs its job as the program: it holds the lock, or runs where the system
// cannot lock (a test of the routines does neither).
bool job_held();

// The notice of a run without the lock, once, on unit (nothing when the run holds the lock).
void write_job_lock_notice(std::int32_t unit);

// Sets a lock on the whole file of fd without waiting: fcntl(F_SETLK), or a replacement (tests).
using SetLockFn = int (*)(int fd, struct flock* l);
extern SetLockFn set_job_lock;

}  // namespace tarvex
