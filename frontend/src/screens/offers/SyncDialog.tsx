// The synchronisation dialog: by accounts (with the groups of offers per account), by links or
// by offer numbers of one account. It hands a job to the offers synchronisation store.
import { useEffect, useId, useRef, useState } from "react";
import { Check, Settings2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { accountKey, platformLabel, type ShipmentChannel } from "../../catalog/platforms";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";
import { PlatformLogo } from "../../controls/PlatformLogo";
import { Segmented } from "../../controls/Segmented";
import type { OffersSyncJob } from "../../stores/offersSync";
import { loadSyncScopes, type OfferSyncScope } from "./api";
import { checkUrls, scopesToSend, splitEntries, toggleScope } from "./query";

type Mode = "accounts" | "urls" | "ids";

function AccountLine(props: { channel: ShipmentChannel }) {
  return (
    <span className="flex min-w-0 items-center gap-2">
      <PlatformLogo platform={props.channel.platform} label={platformLabel(props.channel.platform)} size={20} />
      <span className="truncate">
        <span className="text-muted">{platformLabel(props.channel.platform)}</span> {props.channel.account}
      </span>
    </span>
  );
}

function MixedBox(props: { checked: boolean; mixed: boolean; onChange: () => void; label: string; disabled?: boolean; title?: string }) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (ref.current) ref.current.indeterminate = props.mixed;
  });
  return <input ref={ref} type="checkbox" aria-label={props.label} title={props.title} checked={props.checked} disabled={props.disabled} onChange={props.onChange} className="size-4 accent-accent" />;
}

/** Builds the job of the dialog's current choice; null while it is not valid. */
export function syncJobOf(
  mode: Mode,
  state: { chosen: string[]; scopes: Record<string, OfferSyncScope[]>; urlsText: string; idsAccount: string | null; idsText: string },
  accounts: readonly ShipmentChannel[],
  offered: Record<string, OfferSyncScope[]>,
): OffersSyncJob | null {
  if (mode === "accounts") {
    const picked = accounts.filter((a) => state.chosen.includes(accountKey(a)));
    if (picked.length === 0) return null;
    return {
      mode,
      accounts: picked.map((channel) => {
        const platformScopes = offered[channel.platform] ?? [];
        return { channel, scopes: scopesToSend(state.scopes[accountKey(channel)] ?? platformScopes, platformScopes) };
      }),
    };
  }
  if (mode === "urls") {
    const { urls, bad } = checkUrls(state.urlsText);
    return urls.length > 0 && bad.length === 0 ? { mode, urls } : null;
  }
  const channel = accounts.find((a) => accountKey(a) === state.idsAccount);
  const offerIds = splitEntries(state.idsText);
  return channel && offerIds.length > 0 ? { mode, channel, offerIds } : null;
}

export function SyncDialog(props: { open: boolean; accounts: ShipmentChannel[]; running: boolean; onClose: () => void; onStart: (job: OffersSyncJob) => void }) {
  const { t } = useTranslation();
  const ids = useId();
  const [mode, setMode] = useState<Mode>("accounts");
  const [chosen, setChosen] = useState<string[]>([]);
  const [scopes, setScopes] = useState<Record<string, OfferSyncScope[]>>({});
  const [offered, setOffered] = useState<Record<string, OfferSyncScope[]>>({});
  const [openPanel, setOpenPanel] = useState<string | null>(null);
  const [urlsText, setUrlsText] = useState("");
  const [idsAccount, setIdsAccount] = useState<string | null>(null);
  const [idsText, setIdsText] = useState("");
  const { open, accounts } = props;

  // Each opening asks once per distinct platform which groups it offers; a failure offers none.
  // The accounts may arrive or change while the dialog is open: only platforms not yet asked in
  // this opening are asked, and an answer counts while its opening lasts.
  const platformsKey = [...new Set(accounts.map((a) => a.platform))].join(",");
  const asked = useRef<{ opening: number; platforms: Set<string> }>({ opening: 0, platforms: new Set() });
  useEffect(() => {
    if (!open) {
      asked.current = { opening: asked.current.opening + 1, platforms: new Set() };
      setMode("accounts");
      setChosen([]);
      setScopes({});
      setOffered({});
      setOpenPanel(null);
      setUrlsText("");
      setIdsAccount(null);
      setIdsText("");
      return;
    }
    const opening = asked.current.opening;
    for (const platform of platformsKey === "" ? [] : platformsKey.split(",")) {
      if (asked.current.platforms.has(platform)) continue;
      asked.current.platforms.add(platform);
      loadSyncScopes(platform)
        .catch((e) => {
          console.warn("offers_sync_scopes:", e);
          return [] as OfferSyncScope[];
        })
        .then((list) => {
          if (asked.current.opening === opening) setOffered((o) => ({ ...o, [platform]: list }));
        });
    }
  }, [open, platformsKey]);

  // A dialog left (the screen unmounted) takes no late answer.
  useEffect(
    () => () => {
      asked.current = { opening: asked.current.opening + 1, platforms: new Set() };
    },
    [],
  );

  const job = syncJobOf(mode, { chosen, scopes, urlsText, idsAccount, idsText }, accounts, offered);
  const allChosen = accounts.length > 0 && accounts.every((a) => chosen.includes(accountKey(a)));
  const urls = checkUrls(urlsText);
  const idEntries = splitEntries(idsText);

  return (
    <Modal open={open} label={t("offers.syncDialog.title")} onClose={props.onClose}>
      <div className="flex flex-col gap-4 rounded-xl border border-line bg-elevated p-5 shadow-xl">
        <div>
          <h2 className="text-lg font-semibold text-strong">{t("offers.syncDialog.title")}</h2>
          <p className="text-sm text-muted">{t("offers.syncDialog.hint")}</p>
        </div>
        <Segmented<Mode>
          label={t("offers.syncDialog.modeLabel")}
          hideLabel
          value={mode}
          options={(["accounts", "urls", "ids"] as const).map((m) => ({ value: m, label: t(`offers.syncDialog.mode.${m}`) }))}
          onChange={setMode}
        />
        {mode === "accounts" && (
          <div className="flex max-h-80 flex-col gap-1 overflow-y-auto rounded-lg border border-line p-2 text-sm">
            {accounts.length === 0 ? (
              <p className="px-2 py-1 text-muted">{t("common.none")}</p>
            ) : (
              <>
                <label className="flex items-center gap-2 rounded-md px-2 py-1.5 hover:bg-hover">
                  <MixedBox
                    label={t("offers.syncDialog.allAccounts")}
                    checked={allChosen}
                    mixed={!allChosen && chosen.length > 0}
                    onChange={() => setChosen(allChosen ? [] : accounts.map(accountKey))}
                  />
                  <span className="font-medium text-strong">{t("offers.syncDialog.allAccounts")}</span>
                </label>
                {accounts.map((a) => {
                  const key = accountKey(a);
                  const platformScopes = offered[a.platform] ?? [];
                  const mine = scopes[key] ?? platformScopes;
                  const narrowed = platformScopes.length > 0 && mine.length < platformScopes.length;
                  return (
                    <div key={key} className="flex flex-col">
                      <div className="flex items-center gap-2 rounded-md px-2 py-1.5 hover:bg-hover">
                        <input
                          type="checkbox"
                          id={`${ids}-${key}`}
                          checked={chosen.includes(key)}
                          onChange={() => setChosen((c) => (c.includes(key) ? c.filter((k) => k !== key) : [...c, key]))}
                          className="size-4 accent-accent"
                        />
                        <label htmlFor={`${ids}-${key}`} className="flex min-w-0 flex-1 items-center gap-1">
                          <AccountLine channel={a} />
                          {narrowed && <span className="truncate text-xs text-muted"> · {mine.map((s) => t(`offers.syncDialog.scopes.${s}`)).join(", ")}</span>}
                        </label>
                        {platformScopes.length > 0 && (
                          <Button
                            size="sm"
                            variant="ghost"
                            icon={Settings2}
                            iconPosition="only"
                            aria-label={`${t("offers.syncDialog.scopesSettings")}: ${a.account}`}
                            title={t("offers.syncDialog.scopesSettings")}
                            aria-pressed={openPanel === key}
                            className={narrowed ? "text-accent-label" : ""}
                            onClick={() => setOpenPanel((p) => (p === key ? null : key))}
                          />
                        )}
                      </div>
                      {openPanel === key && (
                        <div className="mb-1 ml-8 flex flex-col gap-1 rounded-lg bg-sunken p-2">
                          <p className="text-xs text-muted">{t("offers.syncDialog.scopesHint")}</p>
                          {platformScopes.map((s) => {
                            const on = mine.includes(s);
                            const last = on && mine.length === 1;
                            return (
                              <label key={s} className="flex items-center gap-2" title={last ? t("offers.syncDialog.scopesLast") : undefined}>
                                <input
                                  type="checkbox"
                                  checked={on}
                                  disabled={last}
                                  onChange={() => setScopes((all) => ({ ...all, [key]: toggleScope(mine, s) }))}
                                  className="size-4 accent-accent"
                                />
                                {t(`offers.syncDialog.scopes.${s}`)}
                              </label>
                            );
                          })}
                        </div>
                      )}
                    </div>
                  );
                })}
              </>
            )}
          </div>
        )}
        {mode === "urls" && (
          <div className="flex flex-col gap-1.5 text-sm">
            <label htmlFor={`${ids}-urls`} className="text-muted">
              {t("offers.syncDialog.urlsLabel")}
            </label>
            <textarea
              id={`${ids}-urls`}
              rows={7}
              value={urlsText}
              placeholder={t("offers.syncDialog.urlsPlaceholder")}
              aria-invalid={urls.bad.length > 0 || undefined}
              aria-describedby={`${ids}-urls-line`}
              onChange={(e) => setUrlsText(e.target.value)}
              className={`w-full rounded-lg border bg-sunken p-3 text-strong outline-none placeholder:text-faint focus:border-accent ${urls.bad.length > 0 ? "border-danger" : "border-line"}`}
            />
            <p id={`${ids}-urls-line`} className={urls.bad.length > 0 ? "text-danger-fg" : "text-muted"}>
              {urls.bad.length > 0
                ? t("offers.syncDialog.badUrls", { count: urls.bad.length, first: urls.bad[0] })
                : t("offers.syncDialog.found", { count: urls.urls.length })}
            </p>
          </div>
        )}
        {mode === "ids" && (
          <div className="flex flex-col gap-3 text-sm">
            <div role="radiogroup" aria-label={t("offers.syncDialog.accountLabel")} className="flex max-h-48 flex-col gap-1 overflow-y-auto rounded-lg border border-line p-2">
              {accounts.length === 0 ? (
                <p className="px-2 py-1 text-muted">{t("common.none")}</p>
              ) : (
                accounts.map((a) => {
                  const key = accountKey(a);
                  const active = idsAccount === key;
                  return (
                    <button
                      key={key}
                      type="button"
                      role="radio"
                      aria-checked={active}
                      onClick={() => setIdsAccount(key)}
                      className="flex items-center gap-2 rounded-md px-2 py-1.5 text-left hover:bg-hover"
                    >
                      <span className={`flex size-4 shrink-0 items-center justify-center rounded-full border ${active ? "border-accent" : "border-line-strong"}`}>
                        {active && <Check size={10} className="text-accent" />}
                      </span>
                      <AccountLine channel={a} />
                    </button>
                  );
                })
              )}
            </div>
            <label htmlFor={`${ids}-ids`} className="text-muted">
              {t("offers.syncDialog.idsLabel")}
            </label>
            <textarea
              id={`${ids}-ids`}
              rows={4}
              value={idsText}
              placeholder={t("offers.syncDialog.idsPlaceholder")}
              aria-describedby={`${ids}-ids-line`}
              onChange={(e) => setIdsText(e.target.value)}
              className="w-full rounded-lg border border-line bg-sunken p-3 text-strong outline-none placeholder:text-faint focus:border-accent"
            />
            <p id={`${ids}-ids-line`} className="text-muted">
              {idsAccount ? t("offers.syncDialog.found", { count: idEntries.length }) : t("offers.syncDialog.pickAccount")}
            </p>
          </div>
        )}
        {props.running && (
          <p role="status" className="rounded-lg bg-info/10 px-3 py-2 text-sm text-info-fg">
            {t("offers.syncDialog.running")}
          </p>
        )}
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={props.onClose}>
            {t("offers.syncDialog.cancel")}
          </Button>
          <Button disabled={props.running || job === null} onClick={() => job && props.onStart(job)}>
            {t("offers.syncDialog.start")}
          </Button>
        </div>
      </div>
    </Modal>
  );
}
