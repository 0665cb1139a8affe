// Connects the portal server's protocol dialogs to the batch step that configures the portal
// server (no view, no change of hub).
//
//   InstallPortalServerHooks();      // once at start-up, beside the seeding hooks
#pragma once

void InstallPortalServerHooks();
