// Joins the emulation host to the application's bridges: pause, resume, the event pump, replay saving,
// music, the orderly end, and the host's call back into the game screen. The program's main installs it;
// tests install stand-ins of their own instead.
#pragma once

void installGameManagerHostLink();
