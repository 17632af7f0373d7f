#pragma once

#include "backofficeemulator.h"

#include <memory>

class KVAPI;

// A back-office emulator on a free port of 127.0.0.1, installed as the HTTP
// proxy of the process for its lifetime, so that every back-office address
// the client builds ("<domain>.<host>") reaches it and nothing leaves the machine.
class BackOfficeFixture
{
public:
    static constexpr const char *Domain = "demo";
    static constexpr const char *Terminal = "pk-demo-0001";

    explicit BackOfficeFixture(EmulatorTenant tenant = EmulatorTenant::builtIn());
    // The emulator for a terminal core built after this call: the test's
    // application object is first given the terminal's identity, which the
    // core reads when it is built and sends with its requests.
    static std::unique_ptr<BackOfficeFixture> forTerminal();
    ~BackOfficeFixture();

    BackOfficeEmulator &emulator() { return m_emulator; }
    quint16 port() const { return m_emulator.port(); }

    // A client set up as the terminal sets it up (identity "package" 1.0.3 / 109),
    // speaking plain HTTP to the emulator's API host.
    std::unique_ptr<KVAPI> newClient() const;
    // Sets `api` up the same way and signs the registered terminal in with it
    // (a bearer token from the emulator); fails the test when it cannot.
    void signIn(KVAPI &api) const;

private:
    BackOfficeEmulator m_emulator;
};
