// Reader of the job header: the lines of the input file (unit 12) before its first section.
#pragma once

namespace tarvex {

// Fills FILETAB (job name, directories, auxiliary file names, up to 20 comment lines) from the
// header keywords and echoes the result to iout. An input file without words is fatal.
void RDIN();

}  // namespace tarvex
