// Connects the seeding of the server configuration to the program: the batch log, the
// seed option of a batch run, the seed-location question and the other-computer seeding
// that the batch step and the worker thread call.
//
//   InstallSeedingHooks();      // once at start-up, beside the component creator
#pragma once

void InstallSeedingHooks();
