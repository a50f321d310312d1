// mvMessageHold: engine work during which no message handler may run. Work that makes or changes
// something a handler could free (a render item being built, a cache entry being filled), and
// the teardown of every script object (its last release), opens a hold around it: the "errorMsg"
// and "infoMsg" texts reported meanwhile (script errors and the data index's reports included)
// wait, in order, and the outermost hold's deliver() fires them once the work has ended. The
// code after deliver() holds and checks again whatever it goes on using. A hold that ends without
// deliver() (an exception passing) drops what it kept.
#pragma once

#include <string>

class mvMessageHold {
public:
    // Where delivered messages go (the root's message channel installs it); null drops them.
    using Sink = void (*)(bool error, const std::string& text);
    static void setSink(Sink sink);
    // Keeps the message while a hold is open (true); false when none is.
    static bool keep(bool error, const std::string& text);

    mvMessageHold();
    ~mvMessageHold();
    mvMessageHold(const mvMessageHold&) = delete;
    mvMessageHold& operator=(const mvMessageHold&) = delete;

    // Ends the hold; the outermost one fires the waiting messages now.
    void deliver();

private:
    // Ends the hold; true when it was the outermost.
    bool close();

    bool m_open = true;
};
