#include "wizard/UnitConnection.h"

#include "platform/Format.h"
#include "serial/UnitDiscovery.h"

namespace qen {

bool UnitConnection::Search(bool cancelOn, const char* notFound, const char* cancelled,
                            const std::function<void(bool found)>& known) {
  OperationContext& ctx = session_.ctx;
  pages_.Searching();
  // The scan list is made afresh for each search, so an adapter plugged in
  // since the last one is found.
  UnitDiscovery discovery(ctx, view_.RefreshPortList(session_.portNames),
                          [this](const std::string& name) { return session_.SelectModel(name); });
  discovery.forcedPort = session_.forcedPort;
  if (!cancelOn) view_.EnableCancel(false);
  const bool found = discovery.FindUnit();
  if (!cancelOn) view_.EnableCancel(true);

  session_.handPicked = !found;
  known(found);
  if (found) {
    pages_.Found(discovery);
  } else {
    pages_.NotFound(notFound, cancelled, discovery.WhatHappened());
  }
  return found;
}

bool UnitConnection::TakeHandPickedUnit() {
  if (session_.ctx.port.IsOpen() || !session_.handPicked) return true;
  // The search failed and the user chose the port and model by hand.
  session_.portName = view_.ChosenPort();
  session_.modelName = view_.ChosenModel();
  if (!session_.SelectModel(session_.modelName)) {
    // Without a model the stage table holds another model's images, or
    // none: nothing goes to the unit until the user has chosen one.
    view_.SetInstructionText(kChooseModel);
    view_.ShowSelectionControls(true);
    view_.EndBusy(false, true);
    return false;
  }
  if (openFailed_) return true;
  openFailed_ = !OpenByName();
  // Opened by hand, the port is the one to open again if it is lost.
  if (!openFailed_) portLost_ = false;
  return true;
}

void UnitConnection::CloseIfGone() {
  SerialPort& port = session_.ctx.port;
  if (!port.IsOpen() || port.Purge(SerialPort::kPurgeRxClear)) return;
  view_.LogMessage(Format("Lost %s: the serial port is gone.\n", session_.portName.c_str()));
  port.Close();
  portLost_ = true;
}

void UnitConnection::ReopenIfLost() {
  if (!portLost_ || session_.ctx.port.IsOpen() || openFailed_) return;
  portLost_ = !OpenByName();
  openFailed_ = portLost_;
}

bool UnitConnection::OpenByName() {
  UnitDiscovery discovery(session_.ctx, {}, nullptr);
  discovery.portName = session_.portName;
  return discovery.OpenSelectedPort();
}

}  // namespace qen
