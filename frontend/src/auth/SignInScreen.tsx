import { useCallback, useMemo, useRef, useState } from "react";
import { Check, ChevronDown, ExternalLink } from "lucide-react";
import { useTranslation } from "react-i18next";
import { callCommand, callServerCommand } from "../api/commands";
import { EVENTS } from "../api/events";
import { errorCodeOf } from "../api/failure";
import { beginPhoneVerification, signIn, signOut, usePendingPhoneOwner, useSignOutReason } from "../api/session";
import { Button } from "../controls/Button";
import { TextInput } from "../controls/fields";
import { useDismiss } from "../controls/useDismiss";
import { useErrorMessage } from "../errors/errorTable";
import { currentLanguage } from "../i18n";
import { isWebAddress } from "../shell/appearance";
import { FullWindow } from "../shell/FullWindow";
import { listen } from "../transport/transport";
import {
  PHONE_COUNTRIES,
  composeNumber,
  filterCountries,
  flagOf,
  isValidPhone,
  nationalPart,
  orderedCountries,
  regionName,
  type PhoneCountry,
} from "./phone";
import type { SignInReply } from "./sessionCheck";

function ErrorLine(props: { failure: unknown }) {
  const message = useErrorMessage();
  if (props.failure === null || props.failure === undefined) return null;
  return (
    <p role="alert" className="text-sm text-danger-fg">
      {message(props.failure)}
    </p>
  );
}

function CountryPicker(props: { country: PhoneCountry; onChange: (c: PhoneCountry) => void; disabled: boolean }) {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const ref = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(ref, open, close);
  const countries = useMemo(() => orderedCountries(language), [language]);
  const shown = filterCountries(countries, search, language);
  return (
    <div ref={ref} className="relative">
      <button
        type="button"
        aria-label={t("auth.country")}
        aria-expanded={open}
        disabled={props.disabled}
        onClick={() => setOpen(!open)}
        className="flex h-10 items-center gap-1.5 rounded-lg border border-line bg-sunken px-2.5 text-sm text-strong disabled:opacity-60"
      >
        <span aria-hidden>{flagOf(props.country.code)}</span>
        {props.country.dial}
        <ChevronDown size={14} className="text-faint" />
      </button>
      {open && (
        <div className="absolute z-30 mt-1 w-72 rounded-lg border border-line bg-elevated p-1 shadow-lg">
          {countries.length >= 12 && (
            <input
              autoFocus
              value={search}
              placeholder={t("auth.countrySearch")}
              aria-label={t("auth.countrySearch")}
              onChange={(e) => setSearch(e.target.value)}
              className="mb-1 h-9 w-full rounded-md border border-line bg-sunken px-2 text-sm text-strong outline-none"
            />
          )}
          <ul role="listbox" className="max-h-64 overflow-y-auto">
            {shown.length === 0 && <li className="px-2 py-1.5 text-sm text-muted">{t("common.none")}</li>}
            {shown.map((c) => (
              <li key={c.code}>
                <button
                  type="button"
                  role="option"
                  aria-selected={c.code === props.country.code}
                  onClick={() => {
                    props.onChange(c);
                    setOpen(false);
                    setSearch("");
                  }}
                  className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm text-body hover:bg-hover"
                >
                  <span aria-hidden>{flagOf(c.code)}</span>
                  <span className="flex-1 truncate">{regionName(c.code, language)}</span>
                  <span className="text-muted">{c.dial}</span>
                  {c.code === props.country.code && <Check size={14} className="text-accent" />}
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}

function PhoneStep(props: { ownerId: number }) {
  const { t } = useTranslation();
  const [country, setCountry] = useState<PhoneCountry>(PHONE_COUNTRIES[0]);
  const [number, setNumber] = useState("");
  const [code, setCode] = useState("");
  const [codeSent, setCodeSent] = useState(false);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<unknown>(null);

  const run = async (action: () => Promise<void>) => {
    setFailure(null);
    setBusy(true);
    try {
      await action();
    } catch (error) {
      setFailure(error);
    } finally {
      setBusy(false);
    }
  };
  const send = () =>
    run(async () => {
      if (!isValidPhone(number)) throw "err_phone_format";
      await callCommand("resend_phone_code", { phone: number });
      setCodeSent(true);
    });
  const confirm = () =>
    run(async () => {
      await callCommand("verify_phone_code", { phone: number, code });
      signIn(props.ownerId);
    });
  const cancel = () =>
    run(async () => {
      try {
        await callServerCommand("server_logout");
      } catch {
        /* ignored */
      }
      setCodeSent(false);
      setCode("");
      signOut("manual");
    });

  return (
    <form
      className="flex flex-col gap-4"
      onSubmit={(e) => {
        e.preventDefault();
        if (codeSent) void confirm();
        else void send();
      }}
    >
      <div>
        <h2 className="text-lg font-semibold text-strong">{t("auth.phoneStepTitle")}</h2>
        <p className="mt-1 text-sm text-subtle">{t("auth.phoneStepDesc")}</p>
      </div>
      <div className="flex flex-col gap-1.5">
        <span className="text-sm text-muted">{t("auth.phone")}</span>
        <div className="flex gap-2">
          <CountryPicker
            country={country}
            disabled={busy || codeSent}
            onChange={(c) => {
              setNumber(composeNumber(c.dial, nationalPart(number, country.dial)));
              setCountry(c);
            }}
          />
          <div className="flex-1">
            <TextInput
              aria-label={t("auth.phone")}
              type="tel"
              inputMode="tel"
              autoComplete="tel-national"
              placeholder="600700800"
              value={nationalPart(number, country.dial)}
              disabled={busy || codeSent}
              onChange={(text) => setNumber(composeNumber(country.dial, text))}
            />
          </div>
        </div>
        <span className="text-xs text-faint">{t("auth.phoneHint", { phone: number || country.dial })}</span>
      </div>
      {codeSent && (
        <TextInput
          label={t("auth.smsCode")}
          inputMode="numeric"
          autoComplete="one-time-code"
          value={code}
          disabled={busy}
          onChange={(text) => setCode(text.replace(/\D/g, "").slice(0, 10))}
        />
      )}
      <ErrorLine failure={failure} />
      {codeSent ? (
        <>
          <Button type="submit" variant="primary" fullWidth isLoading={busy} disabled={code.length < 4 || code.length > 10}>
            {t("auth.phoneStepConfirm")}
          </Button>
          <Button variant="ghost" fullWidth disabled={busy} onClick={() => setCodeSent(false)}>
            {t("auth.phoneStepChangeNumber")}
          </Button>
        </>
      ) : (
        <Button type="submit" variant="primary" fullWidth isLoading={busy}>
          {t("auth.phoneStepSend")}
        </Button>
      )}
      <Button variant="ghost" fullWidth disabled={busy} onClick={() => void cancel()}>
        {t("auth.phoneStepCancel")}
      </Button>
    </form>
  );
}

/**
 * The sign-in address the system could not open, handed to this page: it opens in a new tab of
 * this browser (cut off from this page), and stays on the screen as a link in case the tab was
 * blocked. Only web addresses are taken.
 */
export function openHandedSignIn(url: string): boolean {
  if (!isWebAddress(url)) return false;
  const opened = window.open(url, "_blank");
  if (opened) opened.opener = null;
  return true;
}

function SignInPanel() {
  const { t } = useTranslation();
  const [waiting, setWaiting] = useState(false);
  const [handed, setHanded] = useState<string | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const start = async (screen: "login" | "register") => {
    setFailure(null);
    setHanded(null);
    setWaiting(true);
    // Listening before the sign-in starts: the address comes at once when the system cannot open it.
    const unlisten = await listen(EVENTS.browserLoginUrl, (event) => {
      const url = (event.payload as { url?: unknown } | null)?.url;
      if (typeof url === "string" && openHandedSignIn(url)) setHanded(url);
    }).catch(() => () => undefined);
    try {
      const reply = await callServerCommand<SignInReply>("browser_login", { screen, language: currentLanguage() });
      if (reply.requiresPhoneVerification) beginPhoneVerification(reply.ownerId);
      else signIn(reply.ownerId);
    } catch (error) {
      if (errorCodeOf(error) !== "err_browser_login_cancelled") setFailure(error);
    } finally {
      unlisten();
      setWaiting(false);
      setHanded(null);
    }
  };
  if (waiting) {
    return (
      <div className="flex flex-col gap-4">
        <div>
          <h2 className="text-lg font-semibold text-strong">{t("auth.waitingTitle")}</h2>
          <p className="mt-1 text-sm text-subtle">{handed ? t("auth.handedDesc") : t("auth.waitingDesc")}</p>
          {handed && (
            <a
              href={handed}
              target="_blank"
              rel="noopener noreferrer"
              data-testid="signin-link"
              className="mt-2 inline-flex items-center gap-1.5 text-sm font-semibold text-accent-label underline underline-offset-2"
            >
              <ExternalLink size={14} aria-hidden />
              {t("auth.handedLink")}
            </a>
          )}
        </div>
        <Button variant="primary" fullWidth isLoading disabled>
          {t("auth.waitingProgress")}
        </Button>
        <Button variant="ghost" fullWidth onClick={() => void callServerCommand("cancel_browser_login").catch(() => undefined)}>
          {t("auth.waitingCancel")}
        </Button>
      </div>
    );
  }
  return (
    <div className="flex flex-col gap-3">
      <Button variant="primary" size="lg" fullWidth onClick={() => void start("login")}>
        {t("auth.signIn")}
      </Button>
      <Button variant="secondary" size="lg" fullWidth onClick={() => void start("register")}>
        {t("auth.createAccount")}
      </Button>
      <ErrorLine failure={failure} />
    </div>
  );
}

export function SignInScreen() {
  const { t } = useTranslation();
  const reason = useSignOutReason();
  const pendingOwner = usePendingPhoneOwner();
  return (
    <FullWindow logoAlt={t("upperBar.logoAlt")}>
      <div className="text-center">
        <h1 className="text-3xl font-bold tracking-tight text-strong">{t("auth.title")}</h1>
        <p className="mt-2 text-sm text-subtle">{reason === "expired" ? t("auth.sessionExpired") : t("auth.subtitle")}</p>
      </div>
      <div className="w-full max-w-sm rounded-2xl border border-line bg-surface p-6 shadow-xl">
        {pendingOwner !== null ? <PhoneStep key={pendingOwner} ownerId={pendingOwner} /> : <SignInPanel />}
      </div>
    </FullWindow>
  );
}
