-- Bookkeeping that follows writes, and the change events of the two
-- realtime channels: "business_status:<team>" and "notifications:<user>".

create function private.stamp_status() returns trigger
  language plpgsql
  as $$
begin
  if tg_op = 'UPDATE' and (new.business_id <> old.business_id or new.team_id <> old.team_id) then
    raise exception 'A status row stays with its business and team' using errcode = '42501';
  end if;
  new.updated_at := now();
  new.updated_by := coalesce(auth.uid(), new.updated_by);
  return new;
end
$$;
create trigger stamp before insert or update on public.business_status
  for each row execute function private.stamp_status();

create function private.log_status_change() returns trigger
  language plpgsql security definer set search_path = ''
  as $$
begin
  if tg_op = 'INSERT' and new.status <> 'open'
     or tg_op = 'UPDATE' and new.status is distinct from old.status then
    insert into private.status_changes (business_id, team_id, user_id, old_status, new_status)
    values (new.business_id, new.team_id, new.updated_by,
            case when tg_op = 'UPDATE' then old.status else 'open' end, new.status);
  end if;
  return null;
end
$$;
create trigger history after insert or update on public.business_status
  for each row execute function private.log_status_change();

-- A change event: the row as the client reads it when it fits into one
-- notification, and always the keys, so that a listener can read the row
-- itself when it was left out.
create function private.announce(p_channel text, p_type text, p_table text, p_key jsonb, p_record jsonb)
  returns void
  language plpgsql
  as $$
declare
  event jsonb := jsonb_build_object('schema', 'public', 'table', p_table, 'type', p_type, 'key', p_key);
begin
  if p_record is not null and octet_length((event || jsonb_build_object('record', p_record))::text) < 7900 then
    event := event || jsonb_build_object('record', p_record);
  end if;
  perform pg_notify(p_channel, event::text);
end
$$;

create function private.announce_status() returns trigger
  language plpgsql
  as $$
declare
  row public.business_status := case when tg_op = 'DELETE' then old else new end;
begin
  perform private.announce('business_status:' || row.team_id, tg_op, 'business_status',
    jsonb_build_object('business_id', row.business_id, 'team_id', row.team_id),
    case when tg_op = 'DELETE' then null
         else to_jsonb(new) - 'updated_by' - 'updated_at' - 'hidden_by_report' end);
  return null;
end
$$;
create trigger announce after insert or update or delete on public.business_status
  for each row execute function private.announce_status();

create function private.announce_notification() returns trigger
  language plpgsql
  as $$
declare
  row public.notifications := case when tg_op = 'DELETE' then old else new end;
begin
  perform private.announce('notifications:' || row.user_id, tg_op, 'notifications',
    jsonb_build_object('id', row.id, 'user_id', row.user_id),
    case when tg_op = 'DELETE' then null else to_jsonb(new) end);
  return null;
end
$$;
create trigger announce after insert or update or delete on public.notifications
  for each row execute function private.announce_notification();

-- An open report of a closed business or a duplicate hides the business
-- from the reporting team's map until the report is resolved.
create function private.hide_reported() returns trigger
  language plpgsql security definer set search_path = ''
  as $$
declare
  hidden boolean;
begin
  if new.business_id is null then
    return null;
  end if;
  hidden := exists (select from public.business_reports r
                    where r.team_id = new.team_id and r.business_id = new.business_id and r.resolved_at is null
                      and r.kind in ('closed', 'duplicate'));
  insert into public.business_status (business_id, team_id, hidden_by_report) values (new.business_id, new.team_id, hidden)
  on conflict (business_id, team_id) do update set hidden_by_report = excluded.hidden_by_report
    where public.business_status.hidden_by_report is distinct from excluded.hidden_by_report;
  return null;
end
$$;
create trigger hide after insert or update on public.business_reports
  for each row execute function private.hide_reported();

-- A call marks the business as last called by the caller.
create function private.note_call() returns trigger
  language plpgsql security definer set search_path = ''
  as $$
begin
  insert into public.business_status (business_id, team_id, last_called_by, last_called_at, updated_by)
  values (new.business_id, new.team_id, new.user_id, new.created_at, new.user_id)
  on conflict (business_id, team_id)
    do update set last_called_by = excluded.last_called_by, last_called_at = excluded.last_called_at;
  return null;
end
$$;
create trigger note_call after insert on public.call_log
  for each row execute function private.note_call();

-- An area assignment belongs to the team of its member.
create function private.assignment_team() returns trigger
  language plpgsql security definer set search_path = ''
  as $$
begin
  select team_id into new.team_id from public.team_members where id = new.member_id;
  return new;
end
$$;
create trigger team before insert on public.area_assignments
  for each row execute function private.assignment_team();

-- A tag on a business belongs to the tag's team.
create function private.tag_team() returns trigger
  language plpgsql security definer set search_path = ''
  as $$
begin
  select team_id into new.team_id from public.team_tags where id = new.tag_id;
  return new;
end
$$;
create trigger team before insert or update on public.business_tags
  for each row execute function private.tag_team();

-- New businesses in the catalogue notify the users whose active alert
-- subscriptions match their area and category.
create function private.notify_subscribers() returns trigger
  language plpgsql security definer set search_path = ''
  as $$
begin
  insert into public.notifications (user_id, business_id)
  select distinct s.user_id, b.id
  from added b
  join public.alert_subscriptions s
    on s.active
   and (cardinality(s.area_ids) = 0 or b.area_id = any (s.area_ids)
        or exists (select from public.areas a where a.id = b.area_id and a.parent_id = any (s.area_ids)))
   and (cardinality(s.category_ids) = 0 or b.category_id = any (s.category_ids))
  where b.merged_into is null and not b.do_not_call;
  return null;
end
$$;
create trigger notify after insert on public.businesses
  referencing new table as added
  for each statement execute function private.notify_subscribers();
