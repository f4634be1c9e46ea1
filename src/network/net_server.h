// The engine's server: one listening socket, up to 1024 accepted clients, and
// a per-frame service that accepts, greets and checks new clients, reads every
// client and turns arrivals, departures and data into Networking events.
// Datagram servers read every waiting datagram on their one socket.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ztSocket;

constexpr int32_t NET_SERVER_TABLE = 1024;
constexpr int32_t NET_SERVER_MAX_CLIENTS = 1014;
// Connections a debug server keeps waiting for their login besides its IDE.
constexpr int32_t NET_DEBUGGER_WAITING_LOGINS = 4;

class ztServer {
 public:
  explicit ztServer(bool raw);
  ~ztServer();
  ztServer(const ztServer&) = delete;
  ztServer& operator=(const ztServer&) = delete;

  int Init(int32_t kind, int32_t port, int32_t maximum, bool debugger);
  void Process();
  void HandlePacket(ztSocket* client, const uint8_t* bytes, int32_t length);
  int RemoveClient(ztSocket* socket);
  void SetSlotId(int32_t id);

  ztSocket* m_Listener = nullptr;
  // Entry 0 is the listening socket; null entries are free.
  std::vector<ztSocket*> m_Clients;
  std::vector<uint8_t> m_Datagram;
  int32_t m_SocketId = -1;
  bool m_Raw = false;
  int32_t m_Kind = 0;
  int32_t m_MaxClients = NET_SERVER_MAX_CLIENTS;
  int32_t m_ClientCount = 0;
  // The address to listen on; empty: the any-address.
  std::string m_BindHost;

 private:
  void ProcessStream();
  void ProcessDatagram();
  // Accepts one waiting connection (refused when no place is left): false when none waited.
  bool Accept();
  // "VN:BYE" and the connection closed; fresh: not yet in the table (deleted at once).
  void Refuse(ztSocket* client, bool fresh = true);
  // Whether a new debugger connection may wait for its login (making room when needed).
  bool AdmitDebugger();
  int32_t DebuggerCount(int32_t state) const;
  void ClientGone(ztSocket* client);
  void CloseDebugClient(ztSocket* client);
  int32_t AddToTable(ztSocket* client);
};
