// The Katalog's view of the offers a warehouse import left without a product (a file holds no offer
// links): page by page, with the way back — "Importuj z ofert" links the page's offers to products
// again by EAN, or makes a product where none has the EAN.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Link2 } from "lucide-react";
import { useKeyedFetch } from "../../api/useKeyedFetch";
import { platformLabel } from "../../catalog/platforms";
import { Button } from "../../controls/Button";
import { Pagination } from "../../controls/Pagination";
import { FailureAlert } from "../../errors/FailureAlert";
import { formatDateTime } from "../../lib/format";
import { importOffers, importUnlinkedOffersPage } from "./api";
import { useSubmit } from "./parts";
import { lastPageIndex } from "./rules";

const PAGE_SIZES = [20, 50, 100];

export function UnlinkedOffersView(props: { revision: number; onImported: () => void }) {
  const { t, i18n } = useTranslation();
  const [pageSize, setPageSize] = useState(PAGE_SIZES[0]);
  const [pageIndex, setPageIndex] = useState(0);
  const [reload, setReload] = useState(0);
  const submit = useSubmit();
  const page = useKeyedFetch({ pageIndex, pageSize }, importUnlinkedOffersPage, props.revision + reload * 1000003);
  const rows = page.value?.rows ?? [];
  const total = page.value?.total ?? 0;
  // A page past the end (its offers linked since) moves to the last one.
  useEffect(() => {
    if (!page.value || page.value.rows.length > 0) return;
    const last = lastPageIndex(page.value.total, pageSize);
    if (pageIndex > last) setPageIndex(last);
  }, [page.value]); // eslint-disable-line react-hooks/exhaustive-deps
  const linkPage = () =>
    void submit.run(
      () => importOffers({ kind: "ids", offerIds: rows.map((r) => r.offerId) }),
      () => {
        setReload((n) => n + 1);
        props.onImported();
      },
    );
  return (
    <div className="flex flex-col gap-3">
      <div className="flex flex-wrap items-center justify-between gap-3 rounded-xl border border-warning/40 bg-warning/10 p-4 text-sm">
        <p className="max-w-3xl text-body">{t("warehouse.catalog.unlinked.body")}</p>
        <Button variant="primary" icon={Link2} isLoading={submit.busy} disabled={rows.length === 0} onClick={linkPage}>
          {t("warehouse.catalog.unlinked.importPage", { count: rows.length })}
        </Button>
      </div>
      <FailureAlert failure={page.error ?? submit.error} />
      <div className="overflow-x-auto rounded-xl border border-line bg-surface">
        <table className="w-full min-w-[760px] table-fixed text-sm">
          <thead className="border-b border-line text-left text-xs font-semibold tracking-wide text-muted uppercase">
            <tr>
              <th className="w-[40%] px-3 py-2">{t("warehouse.catalog.unlinked.columns.offer")}</th>
              <th className="w-[24%] px-3 py-2">{t("warehouse.catalog.unlinked.columns.channel")}</th>
              <th className="w-[16%] px-3 py-2">{t("warehouse.catalog.unlinked.columns.ean")}</th>
              <th className="w-[20%] px-3 py-2">{t("warehouse.catalog.unlinked.columns.since")}</th>
            </tr>
          </thead>
          <tbody>
            {page.value && total === 0 && (
              <tr>
                <td colSpan={4} className="px-3 py-12 text-center text-muted">
                  {t("warehouse.catalog.unlinked.empty")}
                </td>
              </tr>
            )}
            {rows.map((r) => (
              <tr key={r.offerId} className="border-b border-line last:border-0">
                <td className="truncate px-3 py-2 text-strong" title={r.title}>
                  {r.title}
                </td>
                <td className="truncate px-3 py-2 text-body">
                  {platformLabel(r.platform)} · {r.account}
                  {r.externalId ? ` · ${r.externalId}` : ""}
                </td>
                <td className="px-3 py-2 tabular-nums">{r.ean ?? <span className="text-muted">{t("warehouse.catalog.unlinked.noEan")}</span>}</td>
                <td className="px-3 py-2 tabular-nums text-muted">{formatDateTime(r.importedAt, i18n.language) || r.importedAt}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <Pagination
        total={total}
        pageSize={pageSize}
        pageSizeOptions={PAGE_SIZES}
        pageIndex={pageIndex}
        onPageIndexChange={setPageIndex}
        onPageSizeChange={(size) => {
          setPageSize(size);
          setPageIndex(0);
        }}
      />
    </div>
  );
}
