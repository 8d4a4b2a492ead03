// Installer sessions with their properties.
#pragma once
#include "winsim/core.h"

#include <msi.h>
#include <msiquery.h>

namespace winsim
{
class Installer : public Model
{
public:
    const char* name() const override { return "installer"; }
    void describe(std::ostream& out) const override;
    void leaks(std::vector<std::string>& out) const override;

    // A session owned by the installer: never a leak of the code under test.
    MSIHANDLE openSession(std::map<std::string, std::string> properties = {});
    bool isSession(MSIHANDLE session) const { return sessions_.count(session) != 0; }
    std::map<std::string, std::string>& properties(MSIHANDLE session) { return sessions_.at(session); }
    std::string property(MSIHANDLE session, const std::string& name) const;
    bool hasProperty(MSIHANDLE session, const std::string& name) const;
    void setProperty(MSIHANDLE session, const std::string& name, const std::string& value);

    // A message that MsiProcessMessage handed to the installer: its type and record fields (0 is the
    // template).
    struct Message
    {
        MSIHANDLE session;
        DWORD type;
        std::vector<std::string> fields;
    };
    const std::vector<Message>& messages() const { return messages_; }
    void addMessage(Message message) { messages_.push_back(std::move(message)); }
    // The lines an INSTALLMESSAGE_INFO record puts into the session's log: the template with each
    // "[n]" replaced by field n, whose own text is formatted too ("[\x]" is x, "[NAME]" a property).
    std::vector<std::string> logLines(MSIHANDLE session) const;

    // A call that would harm the host on Windows (closing a handle that is not the caller's): a fault
    // of the code under test, reported with the leaks.
    void misuse(std::string what) { misuses_.push_back(std::move(what)); }

private:
    std::vector<std::string> misuses_;
    std::vector<Message> messages_;
    std::map<MSIHANDLE, std::map<std::string, std::string>> sessions_;
    MSIHANDLE next_ = 0x4D00;
};
Installer& installer();
} // namespace winsim
