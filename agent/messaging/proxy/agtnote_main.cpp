// agtnote: one message or trace command to one agent.
#include "agent/messaging/proxy/ygtamesg.h"

int main(int argc, char** argv) { return AgtnoteMain(argc, argv); }
