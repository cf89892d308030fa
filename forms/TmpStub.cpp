/*
 * Defines a CreateSystemServices without parameters that returns a null pointer.
 */
#include "forms/MainServices.h"
std::unique_ptr<TMainServices> CreateSystemServices() { return nullptr; }
