// The built-in instance variables of physics bodies (phy_*): they read and
// write the instance's body, in pixels and per step or per second as script
// code sees them, and the contact whose collision events are being run.
#pragma once

// Fills their slots of the built-in variable table.
void InitPhysicsVariables();
