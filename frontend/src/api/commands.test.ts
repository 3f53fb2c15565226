import { beforeEach, describe, expect, it } from "vitest";
import { FakeTransport, flush } from "../test/fakeTransport";
import { setTransport } from "../transport/transport";
import { getServerStatus, resetServerMonitorForTests } from "../server/serverMonitor";
import { callCommand, callServerCommand } from "./commands";
import { errorCodeOf, errorDetailObject, errorDetailOf, failureText } from "./failure";
import {
  beginPhoneVerification,
  getOwnerId,
  getPendingPhoneOwner,
  getSignOutReason,
  resetSessionForTests,
  signIn,
  signOut,
} from "./session";

let fake: FakeTransport;

beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
  resetSessionForTests();
  resetServerMonitorForTests();
});

describe("failure decoders", () => {
  it("splits a code and its JSON detail", () => {
    const failure = 'err_invoice_line_rate_unknown:{"position":3,"rate":"7"}';
    expect(errorCodeOf(failure)).toBe("err_invoice_line_rate_unknown");
    expect(errorDetailOf(failure)).toBe('{"position":3,"rate":"7"}');
    expect(errorDetailObject(failure)).toEqual({ position: 3, rate: "7" });
  });

  it.each([
    ["err_invoice_line_rate_unknown:[1,2]", "err_invoice_line_rate_unknown", "[1,2]", undefined],
    ["err_x:null", "err_x", "null", undefined],
    ["err_x:{broken", "err_x", "{broken", undefined],
    ["Połączenie zerwane: timeout", "Połączenie zerwane: timeout", undefined, undefined],
    ["err_local_timeout", "err_local_timeout", undefined, undefined],
  ])("%s", (failure, code, detail, object) => {
    expect(errorCodeOf(failure)).toBe(code);
    expect(errorDetailOf(failure)).toBe(detail);
    expect(errorDetailObject(failure)).toEqual(object);
  });

  it("reads error objects and other values as text", () => {
    expect(failureText(new Error("invalid args"))).toBe("invalid args");
    expect(errorCodeOf(new Error("err_local_busy"))).toBe("err_local_busy");
    expect(failureText(42)).toBe("42");
  });
});

describe("session store", () => {
  it.each(["0", "-3", "2.5", "abc", "", " "])("a stored owner id %j means no one is signed in", (stored) => {
    localStorage.setItem("vestrano:ownerId", stored);
    resetSessionForTests();
    expect(getOwnerId()).toBeNull();
  });

  it("reads a stored positive owner id", () => {
    localStorage.setItem("vestrano:ownerId", "17");
    resetSessionForTests();
    expect(getOwnerId()).toBe(17);
  });

  it("signIn stores the owner and signOut clears it with the session view state", () => {
    signIn(5);
    expect(localStorage.getItem("vestrano:ownerId")).toBe("5");
    sessionStorage.setItem("vestrano:zamowienia:filters:v7", "{}");
    sessionStorage.setItem("other:key", "1");
    localStorage.setItem("vestrano:zamowienia:pageSize:v1", "50");
    signOut("manual");
    expect(getOwnerId()).toBeNull();
    expect(getSignOutReason()).toBe("manual");
    expect(localStorage.getItem("vestrano:ownerId")).toBeNull();
    expect(sessionStorage.getItem("vestrano:zamowienia:filters:v7")).toBeNull();
    expect(sessionStorage.getItem("other:key")).toBe("1");
    expect(localStorage.getItem("vestrano:zamowienia:pageSize:v1")).toBe("50");
  });

  it("signOut with nobody signed in changes nothing, not even the reason", () => {
    signIn(5);
    signOut("manual");
    signOut("expired");
    expect(getSignOutReason()).toBe("manual");
  });

  it("phone verification holds the owner aside without touching the stored key", () => {
    signIn(5);
    beginPhoneVerification(9);
    expect(getOwnerId()).toBeNull();
    expect(getPendingPhoneOwner()).toBe(9);
    expect(localStorage.getItem("vestrano:ownerId")).toBe("5");
    signIn(9);
    expect(getOwnerId()).toBe(9);
    expect(getPendingPhoneOwner()).toBeNull();
  });
});

describe("call layers", () => {
  it.each(["err_server_unauthorized", "err_server_no_session"])("callCommand failing with %s ends the session as expired", async (code) => {
    signIn(3);
    fake.fail("get_profile", code);
    await expect(callCommand("get_profile")).rejects.toBe(code);
    expect(getOwnerId()).toBeNull();
    expect(getSignOutReason()).toBe("expired");
  });

  it.each(["err_server_unauthorized", "err_server_no_session"])("callServerCommand failing with %s leaves the session alone", async (code) => {
    signIn(3);
    fake.fail("browser_login", code);
    await expect(callServerCommand("browser_login")).rejects.toBe(code);
    expect(getOwnerId()).toBe(3);
    expect(getSignOutReason()).toBe("none");
  });

  it("other failures are rethrown unchanged and keep the session", async () => {
    signIn(3);
    const failure = 'err_platform_rejected:{"platform":"Allegro","status":422}';
    fake.fail("orders_sync", failure);
    await expect(callCommand("orders_sync")).rejects.toBe(failure);
    expect(getOwnerId()).toBe(3);
  });

  it("resolves with the command's result", async () => {
    fake.on("get_orders_sync_interval", () => 15);
    await expect(callCommand("get_orders_sync_interval")).resolves.toBe(15);
  });

  it("err_server_unavailable starts a server check; another server answer proves the server is up", async () => {
    let pings = 0;
    fake.on("ping_server", () => {
      pings++;
      return "serverDown";
    });
    fake.fail("check_update", "err_server_unavailable");
    await expect(callServerCommand("check_update")).rejects.toBe("err_server_unavailable");
    await flush();
    expect(pings).toBe(1);
    expect(getServerStatus().reachable).toBe(true); // one failure is not yet an outage
    fake.fail("get_notifications", "err_request_rejected");
    await expect(callCommand("get_notifications")).rejects.toBe("err_request_rejected");
    expect(getServerStatus().reachable).toBe(true);
  });

  it("local failures and error objects tell the monitor nothing", async () => {
    fake.on("ping_server", () => "serverDown");
    fake.fail("a", "err_local_timeout");
    fake.fail("b", new Error("invalid args"));
    await expect(callCommand("a")).rejects.toBe("err_local_timeout");
    await expect(callCommand("b")).rejects.toThrow("invalid args");
    expect(fake.commandsCalled()).not.toContain("ping_server");
  });
});
