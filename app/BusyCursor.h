#pragma once
// The hourglass of a long command. It shows from construction on; however the
// command ends, normally or by an exception, the destructor takes away every
// override cursor, so the default arrow is back even when some other cursor
// had been set before the command began.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // Leaves no override cursor at all.
    static void RestoreDefault();
};
