// The bridge under a burst: calls made in one turn travel together, yet each
// gets its own answer, whichever thread answers it and however long it takes.
#include <gtest/gtest.h>

#include "e2e/support/shell_fixture.hpp"

namespace tovira::e2e {
namespace {

using BridgeE2eTest = ShellTest;

TEST_F(BridgeE2eTest, EveryCallOfOneTurnGetsItsOwnAnswer) {
  ASSERT_EQ(call("plugin:sql|load", R"({"db":"sqlite:burst.db"})"),
            Json::parse(R"({"ok":true,"value":"sqlite:burst.db"})"));
  // Selects run on the task pool, port errors on the command thread, unknown
  // names are answered while routing; each answer names its own call. Stray
  // events that no call made travel in the same turn and must change nothing.
  const auto outcome = run(R"js(
    const ipc = window.__TOVIRA_IPC__;
    const stray = (detail) => window.dispatchEvent(new CustomEvent('tovira-call', {detail}));
    const made = [];
    for (let i = 0; i < 400; i++) {
      if (i % 50 === 0) {
        stray('no number');
        stray(42);
        stray('987654321:j:3:zz');
      }
      switch (i % 3) {
        case 0:
          made.push(ipc.invoke('plugin:sql|select',
                               {db: 'sqlite:burst.db', query: 'SELECT ? AS n', values: [i]})
                        .then((rows) => rows[0].n === i));
          break;
        case 1:
          made.push(ipc.invoke('print_raw_lan', {printerIp: '127.0.0.1', port: 70000 + i, data: []})
                        .then(() => false, (error) => error.endsWith(`found ${70000 + i}`)));
          break;
        default:
          made.push(ipc.invoke(`nope${i}`, {})
                        .then(() => false, (error) => error === `Command nope${i} not found`));
      }
    }
    const right = await Promise.all(made);
    return {calls: right.length, wrong: right.flatMap((ok, i) => ok ? [] : [i])};
  )js");
  EXPECT_EQ(outcome, Json::parse(R"({"calls":400,"wrong":[]})"));
}

TEST_F(BridgeE2eTest, NamesThatAreNotWellFormedUtf16KeepTheirNeighboursInStep) {
  // A lone surrogate cannot be written as UTF-8: it arrives as U+FFFD, one
  // unit as before, so the calls framed after it are still read whole. This
  // holds for a stray event's text too.
  const auto outcome = run(R"js(
    const ipc = window.__TOVIRA_IPC__;
    const settle = (p) => p.then((value) => ({value}), (error) => ({error}));
    window.dispatchEvent(new CustomEvent('tovira-call', {detail: '987654321:j:2:\uDC00x{}'}));
    return Promise.all([settle(ipc.invoke('\uD800a', {})), settle(ipc.invoke('b\uDFFF', {})),
                        settle(ipc.invoke('plugin:app|name', {}))]);
  )js");
  EXPECT_EQ(outcome, Json::parse(R"([{"error":"Command \ufffda not found"},
                                     {"error":"Command b\ufffd not found"},
                                     {"value":"Tovira KDS"}])"));
}

}  // namespace
}  // namespace tovira::e2e
