/*
 * Defines the global HeliFinale object that its header declares extern, default-constructed with
 * zero final cuts.
 */
#include "game/HeliFinale.h"

HeliFinale g_HeliFinale;
