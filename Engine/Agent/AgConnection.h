#pragma once

class CMsgConn;

// The game server's message connection as the agent module sees it: kept
// in the agent context of the current event context (property slot 2),
// which is made on first use. The game channel hands the connection over
// once its key exchange succeeded and takes it back (null) when the
// connection is destroyed; the agent messages go out through it.
void AgSetGameConnection(CMsgConn* connection);
// Null when no game connection is up, or no agent context exists yet.
CMsgConn* AgGetGameConnection();
