#pragma once

#include <type_traits>

#include "session/EvolutionSession.h"

// One setting changed as its widget or option changes it: a copy of the session's settings
// edited and handed to the session's one way in.
template <typename T>
void ChangeSetting(EvolutionSession& session, T Settings::* member, std::type_identity_t<T> value)
{
    Settings next = session.settings;
    next.*member = value;
    session.ChangeSettings(next);
}
