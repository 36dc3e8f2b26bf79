-- Who may read and write which rows. Every table has row-level security; the
-- roles get only the privileges the clients use, everything else goes
-- through procedures.

-- The team the caller works in: the membership created last. A member sees
-- and writes the rows of this team only. Definer functions, so that the
-- rules of team_members do not call themselves.
create function private.current_team() returns uuid
  language sql stable security definer set search_path = ''
  as $$
    select team_id from public.team_members
    where user_id = auth.uid()
    order by created_at desc, id
    limit 1
  $$;

create function private.is_owner(p_team uuid) returns boolean
  language sql stable security definer set search_path = ''
  as $$
    select exists (select from public.team_members
                   where team_id = p_team and user_id = auth.uid() and role = 'owner')
  $$;

-- An application administrator; one who has activated a second factor
-- counts only in a session that passed it.
create function public.is_app_admin() returns boolean
  language sql stable security definer set search_path = ''
  as $$
    select exists (select from private.app_admins
                   where user_id = auth.uid()
                     and (mfa_activated_at is null or auth.jwt() ->> 'aal' = 'aal2'))
  $$;

-- The current team, or a refusal for a user who has none.
create function private.require_team() returns uuid
  language plpgsql stable
  as $$
declare
  team uuid := private.current_team();
begin
  perform private.caller();
  if team is null then
    raise exception 'No team' using errcode = '42501';
  end if;
  return team;
end
$$;

create function private.require_owner() returns uuid
  language plpgsql stable
  as $$
declare
  team uuid := private.require_team();
begin
  if not private.is_owner(team) then
    raise exception 'Only the team owner may do this' using errcode = '42501';
  end if;
  return team;
end
$$;

create function private.require_admin() returns void
  language plpgsql stable
  as $$
begin
  if not public.is_app_admin() then
    raise exception 'Administrators only' using errcode = '42501';
  end if;
end
$$;

do $$
declare
  t record;
begin
  for t in select schemaname, tablename from pg_tables where schemaname in ('public', 'private') loop
    execute format('alter table %I.%I enable row level security', t.schemaname, t.tablename);
  end loop;
end
$$;

create policy read on public.areas for select to authenticated using (true);
create policy read on public.categories for select to authenticated using (true);
create policy read on public.businesses for select to authenticated using (true);
create policy read on public.teams for select to authenticated
  using (id = (select private.current_team()));
create policy read on public.team_members for select to authenticated
  using (team_id = (select private.current_team()) or user_id = (select auth.uid()));

create policy team on public.business_status for all to authenticated
  using (team_id = (select private.current_team()))
  with check (team_id = (select private.current_team()));

create policy read on public.call_log for select to authenticated
  using (team_id = (select private.current_team()));
create policy write on public.call_log for insert to authenticated
  with check (team_id = (select private.current_team()) and user_id = (select auth.uid()));
create policy own on public.call_log for update to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));

create policy own on public.business_favorites for all to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));

create policy read on public.team_tags for select to authenticated
  using (team_id = (select private.current_team()));
create policy owner_add on public.team_tags for insert to authenticated
  with check (private.is_owner(team_id));
create policy owner_remove on public.team_tags for delete to authenticated
  using (private.is_owner(team_id));

create policy team on public.business_tags for all to authenticated
  using (team_id = (select private.current_team()))
  with check (team_id = (select private.current_team()));

create policy read on public.call_scripts for select to authenticated
  using (team_id = (select private.current_team()));
create policy owner_add on public.call_scripts for insert to authenticated
  with check (private.is_owner(team_id));
create policy owner_remove on public.call_scripts for delete to authenticated
  using (private.is_owner(team_id));

create policy read on public.business_reports for select to authenticated
  using (team_id = (select private.current_team()) or (select public.is_app_admin()));
create policy write on public.business_reports for insert to authenticated
  with check (team_id = (select private.current_team()) and created_by = (select auth.uid())
              and resolved_at is null);

create policy admins on public.do_not_call for select to authenticated
  using ((select public.is_app_admin()));

create policy read on public.area_assignments for select to authenticated
  using (team_id = (select private.current_team()));
create policy owner_add on public.area_assignments for insert to authenticated
  with check (private.is_owner(team_id));
create policy owner_remove on public.area_assignments for delete to authenticated
  using (private.is_owner(team_id));

create policy read on public.business_assignments for select to authenticated
  using (team_id = (select private.current_team()));

create policy own on public.personal_routes for all to authenticated
  using (user_id = (select auth.uid()) and team_id = (select private.current_team()))
  with check (user_id = (select auth.uid()) and team_id = (select private.current_team()));

create policy read on public.business_submissions for select to authenticated
  using (submitted_by = (select auth.uid()) or (select public.is_app_admin()));

create policy own on public.alert_subscriptions for all to authenticated
  using (user_id = (select auth.uid()))
  with check (user_id = (select auth.uid()) and team_id = (select private.current_team()));

create policy own on public.notifications for select to authenticated
  using (user_id = (select auth.uid()));
create policy own_read_mark on public.notifications for update to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));

create policy own on public.gemi_radars for select to authenticated
  using (user_id = (select auth.uid()));

-- Privileges: nothing by default (a hosted database grants everything in
-- the exposed schema), then what the clients use.
revoke all on all tables in schema public from anon, authenticated;
revoke all on all tables in schema private from anon, authenticated;

grant select on public.areas, public.categories, public.businesses, public.teams, public.team_members,
  public.business_assignments, public.do_not_call, public.business_submissions, public.gemi_radars
  to authenticated;
grant select, insert (business_id, team_id, status, notes, callback_date, corrected_phone, last_called_by,
    last_called_at, contact_name, contact_phone, contact_role, appointment_at, appointment_note, deal_stage,
    deal_value),
  update (business_id, team_id, status, notes, callback_date, corrected_phone, last_called_by, last_called_at,
    contact_name, contact_phone, contact_role, appointment_at, appointment_note, deal_stage, deal_value)
  on public.business_status to authenticated;
grant select, insert (business_id, team_id, outcome, note), update (outcome, note)
  on public.call_log to authenticated;
grant select, insert (user_id, business_id), update (user_id, business_id), delete
  on public.business_favorites to authenticated;
grant select, insert (team_id, name, color), delete on public.team_tags to authenticated;
grant select, insert (team_id, business_id, tag_id), update (team_id, business_id, tag_id), delete
  on public.business_tags to authenticated;
grant select, insert (team_id, category_id, body), delete on public.call_scripts to authenticated;
grant select, insert (team_id, business_id, kind, note) on public.business_reports to authenticated;
grant select, insert (member_id, area_id), delete on public.area_assignments to authenticated;
grant select, insert (user_id, team_id, route_day, business_ids), update (user_id, team_id, route_day, business_ids),
  delete on public.personal_routes to authenticated;
grant select, insert (team_id, area_ids, category_ids, active), update (team_id, area_ids, category_ids, active),
  delete on public.alert_subscriptions to authenticated;
grant select, update (read_at) on public.notifications to authenticated;
