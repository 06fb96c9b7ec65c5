#pragma once

// Checks the device codecs against known-good bytes and prints one line per check on standard
// output; returns the number of failed checks (0 when all pass).
int runSelfTest();
