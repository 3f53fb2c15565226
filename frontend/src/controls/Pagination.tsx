import { ChevronLeft, ChevronRight } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "./Button";
import { Select } from "./fields";

export interface PageView {
  pages: number;
  index: number;
  from: number;
  to: number;
}

export function pageView(total: number, pageSize: number, pageIndex: number): PageView {
  const pages = Math.max(1, Math.ceil(total / pageSize));
  const index = Math.max(0, Math.min(pageIndex, pages - 1));
  return {
    pages,
    index,
    from: total === 0 ? 0 : index * pageSize + 1,
    to: Math.min((index + 1) * pageSize, total),
  };
}

export function Pagination(props: {
  total: number;
  pageSize: number;
  pageSizeOptions: number[];
  pageIndex: number;
  onPageIndexChange: (index: number) => void;
  onPageSizeChange: (size: number) => void;
}) {
  const { t } = useTranslation();
  const view = pageView(props.total, props.pageSize, props.pageIndex);
  const go = (index: number) => props.onPageIndexChange(Math.max(0, Math.min(index, view.pages - 1)));
  return (
    <div className="flex flex-wrap items-center justify-between gap-3 text-sm text-muted">
      <span>{t("common.pagination.showing", { from: view.from, to: view.to, total: props.total })}</span>
      <div className="w-40">
        <Select
          label={t("common.pagination.perPage")}
          value={String(props.pageSize)}
          options={props.pageSizeOptions.map((n) => ({ value: String(n), label: String(n) }))}
          onChange={(v) => props.onPageSizeChange(Number(v))}
        />
      </div>
      <div className="flex items-center gap-2">
        <Button
          size="sm"
          variant="ghost"
          icon={ChevronLeft}
          iconPosition="only"
          aria-label={t("common.pagination.prev")}
          disabled={view.index === 0}
          onClick={() => go(view.index - 1)}
        />
        <span className="tabular-nums">
          {view.index + 1} / {view.pages}
        </span>
        <Button
          size="sm"
          variant="ghost"
          icon={ChevronRight}
          iconPosition="only"
          aria-label={t("common.pagination.next")}
          disabled={view.index >= view.pages - 1}
          onClick={() => go(view.index + 1)}
        />
      </div>
    </div>
  );
}
