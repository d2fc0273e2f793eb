#pragma once

// Registers the eight item types with the factory (service type codes 0 to 7).
void RegisterCheckTypes();
