// The dashboard settings dialog: working hours, the low-stock threshold and the monthly goal.
import { X } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../controls/Button";
import { Switch } from "../../controls/fields";
import { Modal } from "../../controls/Modal";
import { currentLocale } from "../../i18n";
import { useErrorMessage } from "../../errors/errorTable";
import { moneyToLocaleInput, parseMoneyInput, type Money } from "../../lib/money";
import { dashboardApi, type DashboardSettings } from "./api";
import { useFormatters } from "./format";
import { hoursOf } from "./math";

export function SettingsDialog(props: {
  open: boolean;
  settings: DashboardSettings;
  currency: string;
  shownGoal: Money | null;
  onClose: () => void;
  onSaved: (settings: DashboardSettings) => void;
}) {
  const { t } = useTranslation();
  const f = useFormatters();
  const errorMessage = useErrorMessage();
  const initialGoal = props.shownGoal ? moneyToLocaleInput(props.shownGoal, currentLocale()) : "";
  const [days, setDays] = useState(props.settings.workHours);
  const [threshold, setThreshold] = useState(String(props.settings.lowStockThreshold));
  const [goal, setGoal] = useState(initialGoal);
  const [problem, setProblem] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  const save = async () => {
    for (const d of days) {
      if (!d.enabled) continue;
      const s = hoursOf(d.start);
      const e = hoursOf(d.end);
      if (s === null || e === null || e <= s) return setProblem(t("dashboard.settings.errorHours"));
    }
    const n = Number(threshold);
    if (!/^\d+$/.test(threshold.trim()) || n < 1 || n > 999) return setProblem(t("dashboard.settings.errorThreshold"));
    let monthlyRevenueGoal = props.settings.monthlyRevenueGoal;
    if (goal !== initialGoal) {
      if (goal.trim() === "") monthlyRevenueGoal = null;
      else {
        const minor = parseMoneyInput(goal, props.currency);
        if (minor === undefined || minor <= 0) return setProblem(t("dashboard.settings.errorGoal"));
        monthlyRevenueGoal = { amountMinor: minor, currency: props.currency };
      }
    }
    setProblem(null);
    setSaving(true);
    try {
      const saved = await dashboardApi.saveSettings({ ...props.settings, workHours: days, lowStockThreshold: n, monthlyRevenueGoal });
      props.onSaved(saved);
    } catch (failure) {
      setProblem(errorMessage(failure));
    } finally {
      setSaving(false);
    }
  };

  const timeInput = "h-8 w-24 rounded-lg border border-line bg-surface px-2 text-sm text-body disabled:opacity-50";
  return (
    <Modal open={props.open} label={t("dashboard.settings.title")} onClose={props.onClose}>
      <div className="flex flex-col gap-5 rounded-2xl border border-line bg-elevated p-5 shadow-xl">
        <header className="flex items-start justify-between gap-3">
          <div>
            <h2 className="text-lg font-bold text-strong">{t("dashboard.settings.title")}</h2>
            <p className="text-sm text-muted">{t("dashboard.settings.subtitle")}</p>
          </div>
          <Button variant="ghost" iconPosition="only" icon={X} aria-label={t("dashboard.settings.close")} onClick={props.onClose} />
        </header>
        <section className="flex flex-col gap-2">
          <h3 className="text-sm font-semibold text-strong">{t("dashboard.settings.workHours")}</h3>
          <p className="text-xs text-muted">{t("dashboard.settings.workHoursHint")}</p>
          {days.map((d, i) => (
            <div key={d.weekday} className="flex items-center gap-3">
              <Switch
                checked={d.enabled}
                label={t("dashboard.settings.dayEnabled", { day: f.weekdayLong(d.weekday - 1) })}
                onChange={(enabled) => setDays(days.map((x, j) => (j === i ? { ...x, enabled } : x)))}
              />
              <span className={`w-28 text-sm ${d.enabled ? "text-body" : "text-faint"}`}>{f.weekdayLong(d.weekday - 1)}</span>
              {(["start", "end"] as const).map((field) => (
                <input
                  key={field}
                  type="time"
                  aria-label={t(field === "start" ? "dashboard.settings.from" : "dashboard.settings.to")}
                  className={timeInput}
                  value={d[field]}
                  disabled={!d.enabled}
                  onChange={(e) => setDays(days.map((x, j) => (j === i ? { ...x, [field]: e.target.value } : x)))}
                />
              ))}
            </div>
          ))}
        </section>
        <label className="flex flex-col gap-1 text-sm">
          <span className="font-semibold text-strong">{t("dashboard.settings.threshold")}</span>
          <input type="number" min={1} max={999} className={`${timeInput} w-32`} value={threshold} onChange={(e) => setThreshold(e.target.value)} />
          <span className="text-xs text-muted">{t("dashboard.settings.thresholdHint")}</span>
        </label>
        <label className="flex flex-col gap-1 text-sm">
          <span className="font-semibold text-strong">{t("dashboard.settings.goal", { currency: props.currency })}</span>
          <input
            inputMode="decimal"
            className={`${timeInput} w-48`}
            placeholder={t("dashboard.settings.goalPlaceholder")}
            value={goal}
            onChange={(e) => setGoal(e.target.value)}
          />
          <span className="text-xs text-muted">{t("dashboard.settings.goalHint")}</span>
        </label>
        {problem && (
          <p role="alert" className="text-sm text-danger-fg">
            {problem}
          </p>
        )}
        <footer className="flex justify-end gap-2">
          <Button variant="outline" onClick={props.onClose}>
            {t("dashboard.settings.cancel")}
          </Button>
          <Button variant="primary" isLoading={saving} onClick={() => void save()}>
            {t("dashboard.settings.save")}
          </Button>
        </footer>
      </div>
    </Modal>
  );
}
