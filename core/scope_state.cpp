/*
 * Defines one program-wide ScopeState, which lives until the program exits.
 */
#include "scope_state.h"

ScopeState Scope;
