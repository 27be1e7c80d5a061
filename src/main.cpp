// Process entry of tarvex.
#include "frame/startup.h"

int main() { tarvex::process_entry(); }
