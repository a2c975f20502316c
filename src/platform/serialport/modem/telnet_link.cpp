/*
 * Puts the telnet protocol on the modem's TCP stream through libtelnet, as the calling or the
 * answering side. Start offers the options, Receive strips the protocol from network bytes, and
 * Send escapes the terminal's. libtelnet reports its results by calling OnEvent during these
 * calls, so each method first points toNet_ (and Receive also toDte_) at the caller's buffers and
 * clears them afterwards. The binary option is followed separately for each direction, and it
 * decides how a CR is treated.
 */
#include "platform/serialport/modem/telnet_link.h"

#include <libtelnet.h>

#include <cstddef>
#include <cstring>

#include "platform/trace.h"

namespace {
// In each row the second column is what this end agrees to do and the third what it lets the other
// end do. A caller leaves echoing to the board.
const telnet_telopt_t kClientOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};
// The answering side does the echoing itself and does not want the caller to echo. The -1 row ends
// the table.
const telnet_telopt_t kServerOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

// An option's name for the trace.
const char* OptionName(unsigned char option) {
  switch (option) {
    case TELNET_TELOPT_BINARY:
      return "BINARY";
    case TELNET_TELOPT_ECHO:
      return "ECHO";
    case TELNET_TELOPT_SGA:
      return "SUPPRESS-GO-AHEAD";
    case TELNET_TELOPT_TTYPE:
      return "TERMINAL-TYPE";
    case TELNET_TELOPT_NAWS:
      return "NAWS";
    default:
      return nullptr;
  }
}

// "telnet: the board's ECHO on": an option the two ends agreed to switch.
void TraceOption(const telnet_event_t& event) {
  if (!TraceOn()) return;
  const char* name = OptionName(event.neg.telopt);
  // WILL and WONT describe the sender's side, DO and DONT ours: WILL ECHO is traced as "the
  // board's ECHO on", DO BINARY as "our BINARY on".
  bool theirs = event.type == TELNET_EV_WILL || event.type == TELNET_EV_WONT;
  bool on = event.type == TELNET_EV_WILL || event.type == TELNET_EV_DO;
  const char* side = theirs ? "telnet: the board's " : "telnet: our ";
  const char* state = on ? " on" : " off";
  if (name)
    Trace(side, name, state);
  else
    Trace(side, "option ", event.neg.telopt, state);
}
}  // namespace

TelnetLink::TelnetLink(Role role) : role_(role) {
  telnet_ = telnet_init(role == Role::kClient ? kClientOptions : kServerOptions, OnEvent, 0, this);
}

TelnetLink::~TelnetLink() {
  if (telnet_) telnet_free(telnet_);
}

void TelnetLink::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  auto* link = static_cast<TelnetLink*>(self);
  switch (event->type) {
    case TELNET_EV_DATA:
      link->Data(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_SEND:
      // Negotiation replies and escaped data both leave through this event; outside Start, Receive
      // and Send there is no buffer and they are dropped.
      if (link->toNet_) link->toNet_->append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
      TraceOption(*event);
      if (event->neg.telopt == TELNET_TELOPT_BINARY)
        link->remoteBinary_ = event->type == TELNET_EV_WILL;
      break;
    case TELNET_EV_DO:
    case TELNET_EV_DONT:
      TraceOption(*event);
      if (event->neg.telopt == TELNET_TELOPT_BINARY)
        link->localBinary_ = event->type == TELNET_EV_DO;
      break;
    case TELNET_EV_WARNING:
    case TELNET_EV_ERROR:
      Trace("telnet: ", event->type == TELNET_EV_ERROR ? "error" : "warning", ": ",
            event->error.msg);
      break;
    default:
      break;  // commands, subnegotiations and warnings change nothing here
  }
}

void TelnetLink::Data(const char* data, size_t size) {
  if (!toDte_ || size == 0) return;
  if (remoteBinary_) {
    toDte_->append(data, size);
    // Tracked in binary mode too, because the next run may arrive after the option has been
    // switched off.
    afterCr_ = data[size - 1] == '\r';
    return;
  }
  // Runs between CRs go over whole; a NUL right after a CR is dropped.
  size_t at = 0;
  // libtelnet may deliver data in pieces, so the CR can be the last byte of one run and its NUL
  // the first of the next.
  if (afterCr_ && data[0] == '\0') at = 1;
  while (at < size) {
    const void* cr = std::memchr(data + at, '\r', size - at);
    // The run includes its CR. For "A\r\0B" the first pass appends "A\r" and steps over the NUL,
    // and the second appends "B". A CR LF pair goes through unchanged.
    size_t end = cr ? static_cast<const char*>(cr) - data + 1 : size;
    toDte_->append(data + at, end - at);
    at = end;
    if (cr && at < size && data[at] == '\0') ++at;
  }
  afterCr_ = data[size - 1] == '\r';
}

void TelnetLink::Start(std::string& toNet) {
  toNet_ = &toNet;
  // WILL offers binary for what we send and DO asks for it on what we receive. Each is agreed on
  // its own, so one direction may be binary while the other is not.
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  if (role_ == Role::kServer) telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  toNet_ = nullptr;
}

void TelnetLink::Receive(const char* data, size_t size, std::string& toDte, std::string& toNet) {
  toDte_ = &toDte;
  toNet_ = &toNet;
  telnet_recv(telnet_, data, size);
  toDte_ = nullptr;
  toNet_ = nullptr;
}

void TelnetLink::Send(const char* data, size_t size, std::string& toNet) {
  toNet_ = &toNet;
  if (localBinary_) {
    // telnet_send doubles any 0xFF byte, which would otherwise be read as the start of a command;
    // this is needed in binary mode as well.
    telnet_send(telnet_, data, size);
  } else {
    // Outside binary mode a CR is followed by LF or NUL (RFC 854).
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
      // A CR already followed by LF stays in the current run. Any other CR closes it: "a\rb" is
      // sent as "a\r", the added byte, then "b". A CR that ends the data is completed at once, so
      // no state is carried to the next call.
      if (data[i] != '\r' || (i + 1 < size && data[i + 1] == '\n')) continue;
      telnet_send(telnet_, data + start, i + 1 - start);
      telnet_send(telnet_, "", 1);
      start = i + 1;
    }
    telnet_send(telnet_, data + start, size - start);
  }
  toNet_ = nullptr;
}
