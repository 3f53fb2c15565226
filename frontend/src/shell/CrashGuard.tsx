import { Component, type ErrorInfo, type ReactNode } from "react";
import { i18n } from "../i18n";

/** Replaces the whole page by the crash screen when rendering throws. */
export class CrashGuard extends Component<{ children: ReactNode }, { crashed: boolean }> {
  state = { crashed: false };

  static getDerivedStateFromError(): { crashed: boolean } {
    return { crashed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    try {
      window.__VESTRANO_ERROR_BRIDGE__?.captureException(error, { componentStack: info.componentStack });
    } catch {
      /* reporting must not fail the crash screen */
    }
  }

  render(): ReactNode {
    if (!this.state.crashed) return this.props.children;
    const t = i18n.t.bind(i18n);
    return (
      <div className="flex min-h-full flex-col items-center justify-center gap-4 p-6 text-center">
        <h1 className="text-2xl font-bold text-strong">{t("appCrash.title")}</h1>
        <p className="max-w-md text-sm text-subtle">{t("appCrash.description")}</p>
        <button
          type="button"
          onClick={() => window.location.reload()}
          className="h-10 rounded-lg bg-accent px-4 text-sm font-medium text-on-accent hover:bg-accent-hover"
        >
          {t("appCrash.reload")}
        </button>
      </div>
    );
  }
}
