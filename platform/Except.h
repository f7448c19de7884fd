#pragma once

#include <exception>
#include <new>
#include <string>

// The run-time library's message exception: a failure with a text for the user.
class xmsg : public std::exception {
public:
    explicit xmsg(std::string msg) : Msg(std::move(msg)) {}
    const std::string& why() const { return Msg; }
    const char* what() const noexcept override { return Msg.c_str(); }

private:
    std::string Msg;
};

// Memory ran out.
class xalloc : public xmsg {
public:
    xalloc() : xmsg("Out of memory") {}
};

// The platform's own failures. Each carries the number of its description string; the
// program binds no string table, so the text is always the fallback built from the number.
class TXOwl : public xmsg {
public:
    explicit TXOwl(unsigned resId);
    unsigned ResId() const { return Id; }
    static std::string FallbackMessage(unsigned resId);

private:
    unsigned Id;
};

// A drawing object or device context could not be made (IDS_GDIFAILURE) or freed
// (IDS_GDIDESTROYFAIL).
class TXGdi : public TXOwl {
public:
    static constexpr unsigned IDS_GDIFAILURE = 32739;
    static constexpr unsigned IDS_GDIDESTROYFAIL = 32734;
    explicit TXGdi(unsigned resId = IDS_GDIFAILURE) : TXOwl(resId) {}
};

// A window class could not be registered or a window could not be created.
class TXWindow : public TXOwl {
public:
    static constexpr unsigned IDS_CLASSREGISTERFAIL = 32749;
    static constexpr unsigned IDS_WINDOWCREATEFAIL = 32747;
    static constexpr unsigned IDS_CHILDCREATEFAIL = 32745;
    explicit TXWindow(unsigned resId = IDS_WINDOWCREATEFAIL) : TXOwl(resId) {}
};

// The application was left without a main window.
class TXInvalidMainWindow : public TXOwl {
public:
    static constexpr unsigned IDS_INVALIDMAINWINDOW = 32752;
    TXInvalidMainWindow() : TXOwl(IDS_INVALIDMAINWINDOW) {}
};

// The text a failure box shows for any exception: its message, or "Unknown Exception"
// when it has none. std::bad_alloc reads as "Out of memory".
std::string ExceptionMessage(const std::exception& x);
