// The bulk edit dialog: the field, the way of changing it and the value, then a second
// confirmation; it hands the built record to its caller.
import { useEffect, useId, useState } from "react";
import { AlertTriangle } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";
import { Segmented } from "../../controls/Segmented";
import type { BulkOfferEdit, BulkPriceRounding } from "./api";
import { buildBulkEdit, emptyInputs, type BulkEditInputs, type BulkField, type PriceMode, type QuantityMode } from "./bulkEdit";

function ValueInput(props: { label: string; hint: string; value: string; onChange: (v: string) => void; suffix?: string; placeholder?: string; inputMode?: "decimal" | "numeric" | "text" }) {
  const id = useId();
  return (
    <div className="flex flex-col gap-1.5 text-sm">
      <label htmlFor={id} className="text-muted">
        {props.label}
      </label>
      <span className="relative flex items-center">
        <input
          id={id}
          value={props.value}
          inputMode={props.inputMode ?? "decimal"}
          placeholder={props.placeholder ?? "0"}
          aria-describedby={`${id}-hint`}
          onChange={(e) => props.onChange(e.target.value)}
          className={`h-10 w-full rounded-lg border border-line bg-sunken px-3 text-sm text-strong outline-none placeholder:text-faint focus:border-accent ${props.suffix ? "pr-12" : ""}`}
        />
        {props.suffix && <span className="pointer-events-none absolute right-3 text-muted">{props.suffix}</span>}
      </span>
      <p id={`${id}-hint`} className="text-xs text-muted">
        {props.hint}
      </p>
    </div>
  );
}

export function BulkEditDialog(props: {
  open: boolean;
  field: BulkField;
  count: number;
  busy?: boolean;
  onFieldChange: (field: BulkField) => void;
  onCancel: () => void;
  onConfirm: (edit: BulkOfferEdit) => void;
}) {
  const { t } = useTranslation();
  const [inputs, setInputs] = useState<BulkEditInputs>(() => emptyInputs(props.field));
  const [asking, setAsking] = useState(false);
  const { open } = props;

  // Closing resets everything.
  useEffect(() => {
    if (!open) {
      setInputs(emptyInputs());
      setAsking(false);
    }
  }, [open]);

  const change = (next: Partial<BulkEditInputs>) => {
    setInputs((i) => ({ ...i, ...next }));
    setAsking(false);
  };
  const setText = (name: keyof BulkEditInputs["texts"], value: string) => change({ texts: { ...inputs.texts, [name]: value } });
  const field = props.field;
  const edit = buildBulkEdit({ ...inputs, field });

  return (
    <Modal open={open} label={t("offers.bulkEdit.title")} onClose={props.onCancel}>
      <div className="flex flex-col gap-4 rounded-xl border border-line bg-elevated p-5 shadow-xl">
        <div>
          <h2 className="text-lg font-semibold text-strong">{t("offers.bulkEdit.title")}</h2>
          <p className="text-sm text-muted">{t("offers.bulkEdit.count", { count: props.count })}</p>
        </div>
        <Segmented<BulkField>
          label={t("offers.bulkEdit.fieldLabel")}
          hideLabel
          value={field}
          options={(["price", "quantity", "title"] as const).map((f) => ({ value: f, label: t(`offers.bulkEdit.field.${f}`) }))}
          onChange={(f) => {
            setAsking(false);
            props.onFieldChange(f);
          }}
        />
        {field === "price" && (
          <>
            <Segmented<PriceMode>
              label={t("offers.bulkEdit.price.modeLabel")}
              value={inputs.priceMode}
              options={(["percent", "delta", "set"] as const).map((m) => ({ value: m, label: t(`offers.bulkEdit.price.mode.${m}`) }))}
              onChange={(priceMode) => change({ priceMode })}
            />
            {inputs.priceMode === "percent" && (
              <>
                <ValueInput
                  label={t("offers.bulkEdit.price.percentLabel")}
                  hint={t("offers.bulkEdit.price.percentHint")}
                  value={inputs.texts.percent}
                  onChange={(v) => setText("percent", v)}
                  suffix="%"
                />
                <Segmented<BulkPriceRounding>
                  label={t("offers.bulkEdit.price.roundLabel")}
                  value={inputs.rounding}
                  options={(["none", "ending99", "whole"] as const).map((r) => ({ value: r, label: t(`offers.bulkEdit.price.round.${r}`) }))}
                  onChange={(rounding) => change({ rounding })}
                />
              </>
            )}
            {inputs.priceMode === "delta" && (
              <ValueInput
                label={t("offers.bulkEdit.price.deltaLabel")}
                hint={t("offers.bulkEdit.price.deltaHint")}
                value={inputs.texts.priceDelta}
                onChange={(v) => setText("priceDelta", v)}
                suffix={t("offers.bulkEdit.price.currency")}
              />
            )}
            {inputs.priceMode === "set" && (
              <ValueInput
                label={t("offers.bulkEdit.price.setLabel")}
                hint={t("offers.bulkEdit.price.setHint")}
                value={inputs.texts.priceSet}
                onChange={(v) => setText("priceSet", v)}
                suffix={t("offers.bulkEdit.price.currency")}
              />
            )}
          </>
        )}
        {field === "quantity" && (
          <>
            <Segmented<QuantityMode>
              label={t("offers.bulkEdit.quantity.modeLabel")}
              value={inputs.quantityMode}
              options={(["delta", "set"] as const).map((m) => ({ value: m, label: t(`offers.bulkEdit.quantity.mode.${m}`) }))}
              onChange={(quantityMode) => change({ quantityMode })}
            />
            <ValueInput
              key={inputs.quantityMode}
              label={t(`offers.bulkEdit.quantity.${inputs.quantityMode}Label`)}
              hint={t(`offers.bulkEdit.quantity.${inputs.quantityMode}Hint`)}
              value={inputs.quantityMode === "delta" ? inputs.texts.quantityDelta : inputs.texts.quantitySet}
              onChange={(v) => setText(inputs.quantityMode === "delta" ? "quantityDelta" : "quantitySet", v)}
              suffix={t("offers.bulkEdit.quantity.unit")}
            />
          </>
        )}
        {field === "title" && (
          <ValueInput
            label={t("offers.bulkEdit.newTitle.label")}
            hint={t("offers.bulkEdit.newTitle.hint")}
            placeholder={t("offers.bulkEdit.newTitle.placeholder")}
            inputMode="text"
            value={inputs.texts.title}
            onChange={(v) => setText("title", v)}
          />
        )}
        <p className="flex items-start gap-2 rounded-lg border border-warning/40 bg-warning/10 px-3 py-2 text-sm text-body">
          <AlertTriangle size={16} className="mt-0.5 shrink-0 text-warning-fg" aria-hidden />
          {t("offers.bulkEdit.noUndo")}
        </p>
        <div className="flex items-center justify-end gap-2">
          {/* The answer takes the place, and the focus, of "Potwierdź": the same button, which
              holds a double click's second click and a second Enter; "Anuluj" stays where it was. */}
          {asking && <span className="mr-auto font-semibold text-strong">{t("offers.bulkEdit.confirmQuestion")}</span>}
          <Button variant="ghost" disabled={props.busy} onClick={asking ? () => setAsking(false) : props.onCancel}>
            {t("offers.bulkEdit.cancel")}
          </Button>
          <Button disabled={props.busy || !edit} isLoading={asking && props.busy} onClick={() => (asking ? edit && props.onConfirm(edit) : setAsking(true))}>
            {t(asking ? "offers.bulkEdit.confirmYes" : "offers.bulkEdit.confirm")}
          </Button>
        </div>
      </div>
    </Modal>
  );
}
