#pragma once

namespace qvt {

// What one poll came to. Only a port that is gone ends the cadence: a poll
// without a reply is followed by the next one as usual.
enum class PollOutcome {
    Replied,  // a reply came and was taken
    NoReply,  // sent, but nothing usable came back
    PortGone, // the request could not be sent: the port is gone
};

} // namespace qvt
