/*
 * Defines the single global CChatter object that the header declares extern.
 */
#include "game/Chatter.h"

CChatter Chatter;
